#include "VornLogger.h"
#include "editor/LibraryLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::String productName = "Ampliscan ZuDE";

// Stands in for the editor: shows whether the measurement library could be loaded.
class PlaceholderContent : public juce::Component
{
public:
    explicit PlaceholderContent(juce::String libraryStatusText) : statusText(std::move(libraryStatusText))
    {
        setSize(816, 588);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
        g.setColour(juce::Colours::white);
        g.setFont(24.0f);
        g.drawText(productName, getLocalBounds().removeFromTop(getHeight() / 2), juce::Justification::centredBottom);
        g.setFont(14.0f);
        g.drawFittedText(statusText, getLocalBounds().removeFromBottom(getHeight() / 2).reduced(20),
                         juce::Justification::centredTop, 3);
    }

private:
    juce::String statusText;
};

class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow(juce::String libraryStatusText)
        : DocumentWindow(productName, juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new PlaceholderContent(std::move(libraryStatusText)), true);
        setResizable(true, true);
        setResizeLimits(816, 588, 10000, 10000);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
        juce::Logger::writeToLog("MainWindow: shown");
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

class AmpliscanApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return productName; }
    const juce::String getApplicationVersion() override { return AMPLISCAN_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        logger = std::make_unique<VornLogger>(productName, juce::String((juce::pointer_sized_int) this));
        juce::Logger::writeToLog("AmpliscanApplication: initialise");

        juce::String libraryStatus;
        if (libraryLoader.load())
            libraryStatus = "Measurement library loaded: " + LibraryLoader::getLibraryFile().getFullPathName();
        else
            libraryStatus = "The measurement library " + libraryLoader.getErrorText();
        juce::Logger::writeToLog("AmpliscanApplication: " + libraryStatus);

        mainWindow = std::make_unique<MainWindow>(libraryStatus);
    }

    void shutdown() override
    {
        juce::Logger::writeToLog("AmpliscanApplication: shutdown");
        mainWindow.reset();
        juce::Logger::writeToLog("AmpliscanApplication: shutdown end");
        logger.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<VornLogger> logger;
    LibraryLoader libraryLoader;
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION(AmpliscanApplication)
