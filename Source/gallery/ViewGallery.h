#pragma once

/** The view gallery: renders views of the view documents in the resource index the program links, each in a
    real window, and writes one PNG per view, so that a person can look at them.

        view-gallery [--out folder] [--bounds] [ViewId ...]

    Without ids it renders every view of the index (a document whose root names a class). It sets the program
    up as the application does: the framework's look-and-feel with the application's faces as the default, and
    the application's classes registered before the documents. The PNGs go to the folder (default "gallery"),
    named "<ViewId>.png". With --bounds it prints, in place of the PNGs' paths, one JSON object: per view id, each
    control's path and its bounds in the view as [x, y, width, height] (what tools/demo clicks and compares).
    Returns 0 when every view was written, 1 when one could not be built or written, 2 for
    a usage error. Needs an X display (tools/view-gallery runs it under a private one). Message thread only. */
int runViewGallery (int argc, char** argv);
