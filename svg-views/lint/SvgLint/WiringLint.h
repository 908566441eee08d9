#pragma once

#include <SvgLint/DocumentLint.h>

#include <vector>

namespace Tandrel::Lint
{
/** Builds each view with the manager's registered classes, attaches them all to one control tree (so a
    view may name another view's controls by absolute path) and checks how their controls are wired:
    "listen" groups whose names are not binding identifiers or that have no target (both skipped silently
    at run time), binding and "fwd" targets other than "tree" that resolve to no registered path, binding
    scripts that are not resources, and paths that two controls share (lookups find only the first).
    "cmdURL" is text sent with a command and is not checked.

    A finding's path is the control's path without its leading "/". Message thread only; needs no
    display. */
struct WiringFindings
{
    std::vector<Finding> findings;
    std::vector<Finding> sharedPaths; ///< one for each path that more than one control of a view has
};
WiringFindings lintViewWiring (SVGManager& manager, const std::vector<GenreDefinition>& views);
} // namespace Tandrel::Lint
