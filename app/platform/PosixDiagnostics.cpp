/*
 * Reports the calling thread's kernel id, the last errno, and the user's language and region read
 * from the locale environment variables.
 */
#include "platform/Diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace Platform
{
juce::int64 getCurrentThreadId()
{
    return (juce::int64) gettid();
}

int getLastErrorNumber()
{
    return errno;
}

UserLocale getUserLocale()
{
    juce::String name;
    // The first of these that is set and not empty wins, so LC_ALL overrides LANG.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv(variable); value != nullptr && *value != 0)
        {
            name = value;
            break;
        }

    UserLocale result;
    // Drops the encoding and the modifier: "de_AT.UTF-8@euro" becomes "de_AT", giving language
    // "de-AT" and region "AT"; "C" and "POSIX" keep UserLocale's defaults.
    name = name.upToFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf("@", false, false);
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return result;

    const auto language = name.upToFirstOccurrenceOf("_", false, false);
    const auto region = name.fromFirstOccurrenceOf("_", false, false);
    result.language = region.isEmpty() ? language : language + "-" + region;
    if (region.isNotEmpty())
        result.region = region;
    return result;
}
} // namespace Platform
