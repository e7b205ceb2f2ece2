// A fixture for tests of real windows: skipped without a display, with X errors made non-fatal,
// the program's look and feel installed, and fresh settings in a temporary home.
#pragma once

#include "TestFolders.h"
#include "X11ErrorHandler.h"

#include "data/AMX2Data.h"
#include "ui/AMX2LookAndFeel.h"

#include <gtest/gtest.h>

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!isX11DisplayAvailable())
            GTEST_SKIP() << "needs a display: run the tests under xvfb-run";
        installLenientX11ErrorHandler();
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }

    // Derived fixtures release their windows first.
    void TearDown() override
    {
        delete AMX2Data::getInstance();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    ScopedTemporaryHome home;
    GUI::AMX2LookAndFeel lookAndFeel;
};
