/*
 * Finds, for characters a font has no glyph for, an installed typeface that has one, and rebuilds
 * text so that those characters are set in it. typefaceHasGlyph compares a character's outline
 * with the outline drawn for a character no font has. findFallbackTypeface walks a list of
 * families and asks typefaceHasGlyph of each one. withFallbackFonts and drawTextWithFallback use
 * both functions per character. Both answers are kept in one process-wide cache under one mutex,
 * which is released while outlines are built or typefaces are searched.
 */
#include "ui/FallbackFonts.h"

#include <map>
#include <mutex>

namespace GUI
{
namespace
{
// A character no font has: what a typeface draws for it is its "missing glyph" box.
constexpr juce::juce_wchar noSuchCharacter = 0x10FFFD;

// Process-wide memo: hasGlyph is keyed by typeface address and character, fallbackForBlock by
// character >> 8. A null entry in fallbackForBlock records that no installed family was found for
// that block.
struct GlyphCache
{
    std::mutex lock;
    std::map<std::pair<const juce::Typeface*, juce::juce_wchar>, bool> hasGlyph;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> fallbackForBlock; // by block of 256 characters
};

GlyphCache& cache()
{
    // Function-local static, built on first use.
    static GlyphCache instance;
    return instance;
}

bool outlinesEqual(const juce::Path& a, const juce::Path& b)
{
    // Two outlines count as the same glyph when both their bounds and their serialised path text
    // match.
    return a.getBounds() == b.getBounds() && a.toString() == b.toString();
}
} // namespace

bool typefaceHasGlyph(juce::Typeface& typeface, juce::juce_wchar character)
{
    if (character < 0x80)
        return true; // every typeface we use has ASCII

    auto& glyphs = cache();
    {
        const std::lock_guard<std::mutex> guard(glyphs.lock);
        // The lock is released before outlines are built, so slow outline work does not hold up
        // other lookups. Two threads may then both compute the same entry, and each stores the
        // same answer.
        if (const auto found = glyphs.hasGlyph.find({ &typeface, character }); found != glyphs.hasGlyph.end())
            return found->second;
    }
    juce::Path glyph, missing;
    typeface.getOutlineForGlyph((int) character, glyph);
    typeface.getOutlineForGlyph((int) noSuchCharacter, missing);
    // A glyph is missing when the typeface gives no outline, or gives the same outline as for
    // noSuchCharacter, which is its missing-glyph box.
    const bool has = !glyph.isEmpty() && !outlinesEqual(glyph, missing);
    const std::lock_guard<std::mutex> guard(glyphs.lock);
    glyphs.hasGlyph[{ &typeface, character }] = has;
    return has;
}

juce::Typeface::Ptr findFallbackTypeface(juce::juce_wchar character)
{
    auto& glyphs = cache();
    // Example: 0x3042 gives block 0x30, so one search serves all 256 characters of that block.
    const auto block = character >> 8;
    {
        juce::Typeface::Ptr known;
        bool cached = false;
        {
            const std::lock_guard<std::mutex> guard(glyphs.lock);
            if (const auto found = glyphs.fallbackForBlock.find(block); found != glyphs.fallbackForBlock.end())
                known = found->second, cached = true;
        }
        // A cached null for the block is returned without searching again. A cached typeface that
        // lacks this particular character falls through to a full search, whose result then
        // replaces the block's entry.
        if (cached && (known == nullptr || typefaceHasGlyph(*known, character)))
            return known;
    }

    // Families known to cover the scripts that file names are most often written in, then
    // whatever else is installed.
    juce::StringArray families { "Noto Sans CJK JP",    "Noto Sans CJK SC",    "Noto Sans Mono CJK JP",
                                 "Droid Sans Fallback", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                 "AR PL UMing CN",      "Noto Sans",           "DejaVu Sans" };
    // The preferred families come first, and removeDuplicates keeps the first occurrence, so they
    // stay ahead of the installed list.
    families.addArray(juce::Font::findAllTypefaceNames());
    families.removeDuplicates(false);

    juce::Typeface::Ptr found;
    for (const auto& family : families)
    {
        auto typeface = juce::Font(family, 13.0f, juce::Font::plain).getTypefacePtr();
        // The name check skips a family that JUCE resolves to some other typeface; otherwise that
        // typeface would be tested and cached under a family that is not installed.
        if (typeface != nullptr && typeface->getName() == family && typefaceHasGlyph(*typeface, character))
        {
            found = typeface;
            break;
        }
    }
    const std::lock_guard<std::mutex> guard(glyphs.lock);
    // Stored even when null, so a block with no coverage is searched only once.
    glyphs.fallbackForBlock[block] = found;
    return found;
}

juce::AttributedString withFallbackFonts(const juce::AttributedString& text, bool keepCellGrid)
{
    juce::AttributedString result;
    // Layout settings are copied unchanged; only the attribute runs are rebuilt.
    result.setJustification(text.getJustification());
    result.setWordWrap(text.getWordWrap());
    result.setReadingDirection(text.getReadingDirection());
    result.setLineSpacing(text.getLineSpacing());

    const auto whole = text.getText();
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute(i);
        const auto& font = attribute.font;
        auto* typeface = font.getTypefacePtr().get();
        // The width of one monospaced cell, taken as the width of "0".
        const float cellWidth = font.getStringWidthFloat("0");

        juce::String run;
        // Appends the characters collected so far in the attribute's own font and colour, then
        // starts a new run.
        const auto flush = [&]
        {
            if (run.isNotEmpty())
                result.append(run, font, attribute.colour);
            run.clear();
        };
        for (int p = attribute.range.getStart(); p < attribute.range.getEnd(); ++p)
        {
            const auto c = whole[p];
            juce::Typeface::Ptr fallback;
            // Line breaks and tabs are never substituted, and a font with no typeface pointer is
            // used as it is.
            if (typeface != nullptr && c != '\n' && c != '\r' && c != '\t' && !typefaceHasGlyph(*typeface, c))
                fallback = findFallbackTypeface(c);
            // Either no fallback is needed or none is installed, so the character stays in the
            // original font.
            if (fallback == nullptr)
            {
                run << juce::String::charToString(c);
                continue;
            }
            // Each substituted character becomes its own one-character attribute, placed after the
            // pending run.
            flush();
            auto substitute = juce::Font(fallback).withHeight(font.getHeight());
            if (keepCellGrid && cellWidth > 0.0f)
            {
                const float advance = substitute.getStringWidthFloat(juce::String::charToString(c));
                // Example: with a cell of 8, an advance of 13 exceeds 9.6, giving two cells and a
                // scale of 16/13; an advance of 9 gives one cell and a scale of 8/9.
                const float cells = advance > 1.2f * cellWidth ? 2.0f : 1.0f;
                if (advance > 0.0f)
                    substitute.setHorizontalScale(cells * cellWidth / advance);
            }
            result.append(juce::String::charToString(c), substitute, attribute.colour);
        }
        // Appends the last run of this attribute.
        flush();
    }
    return result;
}

void drawTextWithFallback(juce::Graphics& g, const juce::String& text, const juce::Font& font,
                          juce::Rectangle<int> area, juce::Justification justification, juce::Colour colour)
{
    bool needsFallback = false;
    // The scan stops at the first missing glyph. With no typeface, the plain path is always taken.
    if (auto* typeface = font.getTypefacePtr().get())
        for (auto p = text.getCharPointer(); !p.isEmpty() && !needsFallback;)
            needsFallback = !typefaceHasGlyph(*typeface, p.getAndAdvance());
    if (!needsFallback)
    {
        g.setColour(colour);
        g.setFont(font);
        // Common case: drawn directly, with an ellipsis when the text is too long.
        g.drawText(text, area, justification, true);
        return;
    }

    juce::AttributedString attributed;
    attributed.append(text, font, colour);
    attributed.setJustification(justification);
    attributed.setWordWrap(juce::AttributedString::none);
    // Without wrapping the text stays on one line. The clip, undone when state goes out of scope,
    // keeps overlong text inside area.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    withFallbackFonts(attributed, false).draw(g, area.toFloat());
}
} // namespace GUI
