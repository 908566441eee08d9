// The document lint over the application's resource index.
#include <SvgLint/LintProgram.h>

int main (int argc, char** argv)
{
    // The application's own classes join here as the application registers them.
    return Tandrel::Lint::runLintProgram (argc, argv, {});
}
