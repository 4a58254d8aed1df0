// kemsa: the windowed application, or one command-line operation.
#include "app/cli.h"
#include "core/logging.h"
#include "core/myutill.h"

#include <cstdint>

// Exported for programs that hand the application a diagnostic text; it only
// writes the text to the diagnostic output.
extern "C" __attribute__((visibility("default"))) int32_t TestStr(const char* text)
{
    kemsa::DebugOut(text ? text : "");
    return 1;
}

int main(int argc, char** argv)
{
    try {
        return kemsa::RunProgram(argc, argv);
    } catch (...) {
        kemsa::LogCaught(kemsa::lcCli(), QtWarningMsg, "the program stopped on an error");
        return 0;  // the outcome, if any, is in the result file
    }
}
