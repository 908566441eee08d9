// The view gallery over the application's resource index.
#include <gallery/ViewGallery.h>

int main (int argc, char** argv)
{
    return runViewGallery (argc, argv);
}
