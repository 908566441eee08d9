/*
 * Runs the lint over the resources linked into the program and turns the outcome into output and
 * an exit code. Resources are sorted by the end of their name: documents and scripts are queued in
 * a DocumentLint, while markup is checked at once, so its findings come before those of the
 * documents. The dump and the counts go to standard output, the findings to standard error.
 */
#include <SvgLint/LintProgram.h>
#include <SvgLint/MarkupLint.h>
#include <SvgViews/core/SVGManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <EmbeddedResources.h>

#include <iostream>

namespace Tandrel::Lint
{
IndexLintResult lintLinkedIndex (const ClassRegistration& registerClasses, bool application)
{
    SVGManager manager ({});
    LintRules rules;
    // Has to run before the DocumentLint is made, whose constructor takes the built-in genre names
    // from the manager. An empty callback is skipped.
    if (registerClasses)
        registerClasses (manager, rules);
    DocumentLint lint (manager, rules);

    IndexLintResult result;
    // The list ends with a null entry; its length is the linked index's, not the one this file was built with.
    for (auto* const* name = EmbeddedResources::namedResourceList; *name != nullptr; ++name)
    {
        const juce::String resource (*name);
        int size = 0;
        const char* data = EmbeddedResources::findByName (*name, size);
        const auto text = juce::String::createStringFromData (data, size);
        if (application && resource.startsWith ("Test"))
            result.findings.push_back ({ resource, {}, "a test fixture in the application's resources" });
        if (resource.endsWithIgnoreCase ("svg"))
        {
            lint.addDocument (resource, text);
            ++result.documents;
        }
        // A binding takes "x.JS" for a script as well as "x.js".
        else if (resource.endsWithIgnoreCase ("_js"))
        {
            lint.addScript (resource, text);
            ++result.scripts;
        }
        else if (resource.endsWithIgnoreCase ("_html"))
        {
            for (const auto& message : lintMarkup (text))
                result.findings.push_back ({ resource, {}, message });
            ++result.markups;
        }
    }

    for (auto& finding : lint.run())
        result.findings.push_back (std::move (finding));
    // Taken after run(), which fills the definitions that the dump prints.
    result.dump = lint.dump();
    return result;
}

int runLintProgram (int argc, char** argv, const ClassRegistration& registerClasses)
{
    bool dump = false;
    bool application = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--dump")
            dump = true;
        else if (argument == "--application")
            application = true;
        else
        {
            std::cerr << "usage: " << argv[0] << " [--dump] [--application]\n";
            return 2;
        }
    }

    // Made before the lint, which builds controls, and kept until the function returns.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto result = lintLinkedIndex (registerClasses, application);
    if (dump)
        std::cout << result.dump;
    for (const auto& finding : result.findings)
        std::cerr << finding.toString() << "\n";
    std::cout << result.documents << " documents, " << result.scripts << " scripts, " << result.markups
              << " markup files: " << result.findings.size()
              << " findings\n";
    // The exit code is 0 without findings, 1 with some and 2 for a bad argument.
    return result.findings.empty() ? 0 : 1;
}
} // namespace Tandrel::Lint
