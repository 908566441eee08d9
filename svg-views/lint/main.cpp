// The document lint over the application's resource index, with the application's classes.
#include <context/ApplicationClasses.h>

#include <SvgLint/LintProgram.h>

int main (int argc, char** argv)
{
    return Tandrel::Lint::runLintProgram (argc, argv, [] (Tandrel::SVGManager& manager, Tandrel::Lint::LintRules&) {
        registerApplicationClasses (manager);
    });
}
