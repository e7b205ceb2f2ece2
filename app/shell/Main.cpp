/*
 * Starts the program with AmpliscanApplication as the JUCE application object.
 */
#include "shell/AmpliscanApplication.h"

START_JUCE_APPLICATION(AmpliscanApplication)
