#include "AMX2Lib.h"

// The library's name, company and version (the project's), compiled in as the project's own strings.
namespace ProjectInfo
{
const char* const projectName = "AMX2Lib";
const char* const companyName = "Vorn";
const char* const versionString = AMPLISCAN_VERSION_STRING;
const int versionNumber = AMPLISCAN_VERSION_NUMBER;
} // namespace ProjectInfo

const AMX2LibAbiTag* amx2libGetAbiTag()
{
    static const AMX2LibAbiTag tag = []
    {
        auto t = amx2libExpectedAbiTag();
        t.projectName = ProjectInfo::projectName;
        t.companyName = ProjectInfo::companyName;
        t.versionString = ProjectInfo::versionString;
        return t;
    }();
    return &tag;
}
