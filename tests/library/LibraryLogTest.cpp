// The library's classes log through the application's logger with their class tag, or not at all.
#include "LibraryLog.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

TEST(LibraryLog, PrefixesTheTagAndWritesThroughTheGivenLogger)
{
    ScopedTemporaryHome home;
    {
        VornLogger logger("Ampliscan ZuDE", "1");
        DSP::LibraryLog::write(&logger, "LUFSP: ", "ctor");
        DSP::LibraryLog::write(&logger, "DynRangeVals: ", "dtor end");
        DSP::LibraryLog::write(nullptr, "LUFSP: ", "never written");
    }
    const auto text = VornLogger::getLogFile("Ampliscan ZuDE").loadFileAsString();
    EXPECT_TRUE(text.contains(" LUFSP: ctor\r\n"));
    EXPECT_TRUE(text.contains(" DynRangeVals: dtor end\r\n"));
    EXPECT_FALSE(text.contains("never written"));
}
