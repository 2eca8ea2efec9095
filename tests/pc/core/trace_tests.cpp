// The PC_TRACE writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine/pc.h"
#include "tests/test_support.h"

namespace {

TEST(Trace, LinesAndEscapedTexts) {
    std::string path = makeTempDir("trace") + "/trace.txt";
    Trace trace;
    std::string error;
    ASSERT_TRUE(traceOpen(trace, path, error)) << error;
    traceCall(trace, "line", {-1000, 0, 639, 32767});
    traceCall(trace, "cleardevice");
    traceWord(trace, "registerbgidriver", "CGA");
    traceText(trace, "outtextxy", {5, 10}, "say \"hi\" \\ back");
    EXPECT_EQ(readFile(path),  // each line is out as soon as it ends
              "line -1000 0 639 32767\ncleardevice\nregisterbgidriver CGA\nouttextxy 5 10 \"say \\\"hi\\\" \\\\ back\"\n");
    EXPECT_TRUE(traceClose(trace));

    Trace full;  // a disk that fills up: the loss is reported at the end
    ASSERT_TRUE(traceOpen(full, "/dev/full", error));
    traceCall(full, "delay", {5});
    EXPECT_FALSE(traceClose(full));

    Trace unwritable;
    EXPECT_FALSE(traceOpen(unwritable, "/nonexistent-dir/trace.txt", error));
    EXPECT_NE(error.find("/nonexistent-dir/trace.txt"), std::string::npos);
}

}  // namespace
