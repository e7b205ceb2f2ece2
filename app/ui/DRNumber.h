// The DR badge: a white "DR" mark with the file's DR from 2 to 14, or the mark alone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace GUI
{
// The badge artwork, white on transparent: the plain mark and the marks for 2 to 14.
extern const juce::String drBadgeSvg;
extern const std::array<juce::String, 13> drNumberBadgeSvgs;

class DRNumber : public juce::Component
{
public:
    DRNumber();

    // 0 shows the plain mark, 2 to 14 the numbered badge.
    void setValue(int number);

    // The badge for a file's DR: rounded (half to even) when that gives 2 to 14, else 0.
    static int badgeFor(double dynamicRange);

    const juce::Drawable* getCurrent() const { return current; }

    void paint(juce::Graphics& g) override;

private:
    const juce::Drawable* current = nullptr;
    std::unique_ptr<juce::Drawable> plainBadge;
    std::array<std::unique_ptr<juce::Drawable>, 13> numberBadges;
};
} // namespace GUI
