/*
 * Leaves program start and the message loop to JUCE, running VEApplication.
 */
#include <app/VEApplication.h>

START_JUCE_APPLICATION (VEApplication)
