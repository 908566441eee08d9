#pragma once

namespace Tandrel
{
class SVGLookAndFeel;
class SVGManager;
} // namespace Tandrel

/** Registers the application's control classes on the manager, in the application's order (before its
    documents are added: a genre naming a class that is not registered yet is refused). Message thread. */
void registerApplicationClasses (Tandrel::SVGManager& manager);

/** Registers the application's two faces, "ProximaNova-Regular" and "OxygenMono-Regular" with style flags 0,
    from the compiled-in font files. Called before the look-and-feel becomes the default. Message thread. */
void registerApplicationFaces (Tandrel::SVGLookAndFeel& lookAndFeel);
