// The project-data dialog as a real modal window on the (virtual) display: a lambda queued before
// the dialog runs finds it as the modal component, checks it, fills it and presses a button.
#include "ui/ProjectDataAlertWindow.h"
#include "X11ErrorHandler.h"
#include "data/AMX2Data.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::StringArray fieldNames { "Project Date:", "Project Name:", "Artist Name:" };

class ProjectDataAlertWindowTest : public ::testing::Test
{
protected:
    // The report lines are set in the log font of the application data.
    ~ProjectDataAlertWindowTest() override { delete AMX2Data::getInstance(); }

    void SetUp() override
    {
        if (!isX11DisplayAvailable())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        installLenientX11ErrorHandler();
    }

    // Runs withDialog on the dialog once it is modal. Whatever it finds, the modal loop ends.
    static void whenModal(std::function<void(juce::AlertWindow&)> withDialog)
    {
        juce::MessageManager::callAsync(
            [withDialog]
            {
                auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
                if (modal == nullptr)
                {
                    ADD_FAILURE() << "no modal window";
                    return;
                }
                auto* dialog = dynamic_cast<juce::AlertWindow*>(modal);
                if (dialog == nullptr)
                {
                    ADD_FAILURE() << "the modal window is no alert window";
                    modal->exitModalState(0);
                    return;
                }
                withDialog(*dialog);
            });
    }

    // Checks the dialog, types the texts into its fields and presses the button.
    static void fillAndPress(juce::AlertWindow& dialog, const juce::String& acceptText, const juce::StringArray& texts,
                             const juce::String& button, const juce::String& message = {})
    {
        EXPECT_EQ(dialog.getName(), "Enter Project Data");
        // The window reads its title and message to assistive technology as one text.
        EXPECT_EQ(dialog.getDescription(), "Enter Project Data. " + message);
        EXPECT_TRUE(dialog.isShowing());

        juce::StringArray buttons;
        for (auto* child : dialog.getChildren())
            if (auto* textButton = dynamic_cast<juce::TextButton*>(child))
            {
                buttons.add(textButton->getButtonText());
                for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey })
                    EXPECT_FALSE(textButton->isRegisteredForShortcut(juce::KeyPress(key)))
                        << textButton->getButtonText() << " has a shortcut";
            }
        EXPECT_EQ(buttons, (juce::StringArray { acceptText, juce::String("Cancel") }));

        for (int i = 0; i < fieldNames.size(); ++i)
        {
            auto* editor = dialog.getTextEditor(fieldNames[i]);
            if (editor == nullptr)
            {
                ADD_FAILURE() << "no field " << fieldNames[i];
                continue;
            }
            EXPECT_TRUE(editor->isEmpty()) << fieldNames[i];
            editor->setText(texts[i]);
        }
        dialog.triggerButtonClick(button);
    }
};
} // namespace

TEST_F(ProjectDataAlertWindowTest, ReturnsTheButtonAndKeepsTheTexts)
{
    struct Case
    {
        const char* acceptText;
        const char* pressed;
        int result;
    };
    for (const auto& c : { Case { "Add", "Add", 1 }, Case { "Next", "Next", 1 }, Case { "Add", "Cancel", 2 } })
    {
        const juce::StringArray texts { "2024-05-01", juce::String::fromUTF8("Ünïcode Session"), "The Band" };
        const juce::String message = "The project data will head this log file:\n/music/Album/Album_log.txt";
        ProjectDataAlertWindow window(nullptr);
        whenModal([&](juce::AlertWindow& dialog) { fillAndPress(dialog, c.acceptText, texts, c.pressed, message); });

        EXPECT_EQ(window.run(c.acceptText, message), c.result) << c.pressed;
        for (int i = 0; i < fieldNames.size(); ++i)
            EXPECT_EQ(window.getFieldText(fieldNames[i]), texts[i]) << c.pressed;
        EXPECT_EQ(window.getFieldText("Mastering Engineer:"), "");
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F(ProjectDataAlertWindowTest, EachRunStartsWithEmptyFieldsOnTheAssociatedComponent)
{
    juce::Component owner;
    owner.setBounds(100, 100, 400, 300);
    ProjectDataAlertWindow window(&owner);
    for (const auto* artist : { "First", "Second" })
    {
        // fillAndPress expects empty fields: the second run must not show the first run's texts.
        whenModal([&](juce::AlertWindow& dialog) { fillAndPress(dialog, "Add", { "", "", artist }, "Add"); });
        EXPECT_EQ(window.run("Add", {}), 1);
        EXPECT_EQ(window.getFieldText("Artist Name:"), artist);
    }
}

TEST_F(ProjectDataAlertWindowTest, TheDialogHeadsTheLogWithTheFilledFields)
{
    ProjectDataAlertWindow window(nullptr);

    juce::AttributedString lines;
    whenModal([](juce::AlertWindow& dialog) { fillAndPress(dialog, "Next", { "", "", "The Band" }, "Next"); });
    EXPECT_TRUE(showProjectDataDialog(window, true, lines, 0));
    // One labelled line, then the empty line that separates the project data from the report.
    EXPECT_EQ(lines.getText(), "\r\nArtist Name:   The Band\r\n");

    juce::AttributedString cancelled;
    whenModal([](juce::AlertWindow& dialog) { fillAndPress(dialog, "Add", { "2024", "Session", "Band" }, "Cancel"); });
    EXPECT_FALSE(showProjectDataDialog(window, false, cancelled, 0));
    EXPECT_TRUE(cancelled.getText().isEmpty());
}
