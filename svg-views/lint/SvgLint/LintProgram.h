#pragma once

#include <SvgLint/DocumentLint.h>

#include <functional>

namespace Tandrel::Lint
{
/** Registers the program's classes with the manager (and their keys and checks with the rules). */
using ClassRegistration = std::function<void (SVGManager&, LintRules&)>;

/** What one lint of a resource index found. */
struct IndexLintResult
{
    std::vector<Finding> findings;
    juce::String dump;
    int documents = 0;
    int scripts = 0;
    int markups = 0;
};

/** The lint over every document (a name ending in "svg", any case), script (ending in "_js", any case) and
    rich-text markup file (ending in "_html", any case; see lintMarkup) of the resource index the program
    links, in the index's order, with a manager set up by registerClasses. With application, a resource whose
    name starts with "Test" (a test fixture) is a finding too. Message thread only. */
IndexLintResult lintLinkedIndex (const ClassRegistration& registerClasses, bool application);

/** The lint program:
        svg-lint [--dump] [--application]
    --dump prints each document's genres with their class and parsed properties; --application is as in
    lintLinkedIndex. Findings go to standard error, one a line. Returns 0 without findings, 1 with, 2 for a
    usage error. */
int runLintProgram (int argc, char** argv, const ClassRegistration& registerClasses);
} // namespace Tandrel::Lint
