// The desktop program on a display of its own under a real window manager (openbox), asked
// through the X server what a user sees: which windows are mapped, their titles and sizes.
#include "ProgramRunner.h"
#include "TestFolders.h"
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

namespace
{
const juce::File program(AMPLISCAN_TEST_PROGRAM);
const juce::String mainTitle = "^Vorn Ampliscan ZuDE$";
const juce::String preferencesTitle = "^Preferences$";

class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.getDisplayName().isNotEmpty()) << "Xvfb did not start (tools/install-dependencies.sh)";
        ASSERT_TRUE(desktop.hasWindowManager()) << "openbox did not start (tools/install-dependencies.sh)";
    }

    // Starts the program and waits until its window is mapped and framed; its window id.
    juce::String start(std::unique_ptr<ProgramProcess>& process, const juce::StringArray& arguments = {})
    {
        diagnosticLogFile().deleteFile();
        process = std::make_unique<ProgramProcess>(program, arguments);
        if (!process->waitForLog([](const juce::String& log) { return log.contains("initialise end"); }))
            return {};
        const auto window = desktop.waitForWindow(mainTitle);
        juce::Thread::sleep(500); // the window manager frames it
        return window;
    }

    // The gear sits at the left end of the window's bottom row.
    void clickGear(const juce::String& window)
    {
        const auto bounds = desktop.geometry(window);
        desktop.click(window, 25, bounds.getHeight() - 20);
    }

    juce::String storedSettings() const
    {
        return home.get()
            .getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings")
            .loadFileAsString();
    }

    ScopedTemporaryHome home;
    VirtualDesktop desktop;
    ScopedEnvironmentVariable display { "DISPLAY", desktop.getDisplayName() };
};
} // namespace

TEST_F(DesktopTest, OnlyTheMainWindowIsMappedAndPreferencesOpenCloseAndKeepTheirPlace)
{
    std::unique_ptr<ProgramProcess> process;
    auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());

    // At start: the main window alone, with its title where task bars read it.
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));
    EXPECT_TRUE(desktop.visibleWindows(preferencesTitle).joinIntoString("").isEmpty());
    EXPECT_TRUE(desktop.run({ "xprop", "-id", window, "_NET_WM_NAME" }).contains("\"Vorn Ampliscan ZuDE\""));

    // However far it is shrunk, the content stays at its minimum.
    desktop.run({ "xdotool", "windowsize", window, "300", "200" });
    juce::Thread::sleep(500);
    EXPECT_EQ(desktop.geometry(window).getWidth(), 816);
    EXPECT_EQ(desktop.geometry(window).getHeight(), 588);

    // The gear opens the preferences at their stored size; the window manager's close button
    // (wmctrl -c asks for it the same way) and Alt+F4 close them again.
    clickGear(window);
    auto preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    EXPECT_EQ(desktop.geometry(preferences).getWidth(), 655);
    EXPECT_EQ(desktop.geometry(preferences).getHeight(), 420);
    EXPECT_TRUE(desktop.run({ "xprop", "-id", preferences, "_NET_WM_NAME" }).contains("\"Preferences\""));
    desktop.run({ "xdotool", "windowsize", preferences, "300", "200" });
    juce::Thread::sleep(500);
    EXPECT_EQ(desktop.geometry(preferences).getWidth(), 655);
    EXPECT_EQ(desktop.geometry(preferences).getHeight(), 420);
    desktop.run({ "wmctrl", "-c", "Preferences" });
    EXPECT_TRUE(desktop.waitUntilGone(preferencesTitle));
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));

    clickGear(window);
    preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    desktop.run({ "xdotool", "windowsize", preferences, "760", "520" });
    const auto resized = desktop.waitForSize(preferences, { 760, 520 });
    EXPECT_EQ(resized.getWidth(), 760);
    EXPECT_EQ(resized.getHeight(), 520);
    desktop.key(preferences, "alt+F4");
    EXPECT_TRUE(desktop.waitUntilGone(preferencesTitle));
    EXPECT_FALSE(desktop.visibleWindows(mainTitle).joinIntoString("").trim().isEmpty());
    EXPECT_EQ(process->quit(), 0);

    const auto settings = storedSettings();
    EXPECT_TRUE(settings.contains("prefWindowWidth=\"760\"")) << settings;
    EXPECT_TRUE(settings.contains("prefWindowHeight=\"520\"")) << settings;
    EXPECT_TRUE(settings.contains("editorWidth=\"816\"")) << settings;
    EXPECT_TRUE(settings.contains("editorHeight=\"588\"")) << settings;

    // The next start: still only the main window, and the preferences come back as they were
    // left, where they were left.
    window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));
    clickGear(window);
    preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    juce::Thread::sleep(300);
    const auto reopened = desktop.geometry(preferences);
    EXPECT_EQ(reopened.getWidth(), 760);
    EXPECT_EQ(reopened.getHeight(), 520);
    EXPECT_LE(std::abs(reopened.getX() - resized.getX()), 2) << reopened.toString() << " " << resized.toString();
    EXPECT_LE(std::abs(reopened.getY() - resized.getY()), 2) << reopened.toString() << " " << resized.toString();
    EXPECT_EQ(process->quit(), 0);
}
