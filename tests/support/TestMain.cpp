// Every test binary runs with JUCE initialised and with HOME (and XDG_RUNTIME_DIR) pointing at a
// fresh temporary folder, removed at exit, so that no test touches the user's own settings or logs.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    char homeTemplate[] = "/tmp/ampliscan-test-home-XXXXXX";
    const char* home = mkdtemp(homeTemplate);
    if (home == nullptr)
        return 2;
    setenv("HOME", home, 1);
    // The command pipe's folder, private to this test process like the home.
    setenv("XDG_RUNTIME_DIR", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File(home).deleteRecursively();
    return result;
}
