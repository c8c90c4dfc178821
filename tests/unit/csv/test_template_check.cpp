#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv_filter.hpp"
#include "csv/template_check.hpp"
#include "csv_test_files.hpp"
#include "log_capture.hpp"

namespace kestrix::csv {
namespace {

using testing_log::LogCapture;

struct WarningCase {
    std::string name;
    std::string text;
    std::vector<std::string> warnings;
};

const std::string AT = "The column template t.properties";

TEST(TemplateWarnings, NameTheFileTheLineAndWhatIsWrong) {
    const std::vector<WarningCase> cases = {
        {"every key a column", "id=Id\n# note\n\n  \nactivityName = Name\nid=Again\n", {}},
        {"unknown key",
         "id=Id\nactivtyName=Name\n",
         {AT + ", line 2: \"activtyName\" is no column key, so its column stays empty (--list-columns lists "
               "them)"}},
        {"no separator",
         "id=Id\n\ndevice\n",
         {AT + ", line 3: \"device\" has no \"=\" and no header after it, so its column's header is empty"}},
        {"unknown key without separator",
         "bogus",
         {AT + ", line 1: \"bogus\" is no column key, so its column stays empty (--list-columns lists them)",
          AT + ", line 1: \"bogus\" has no \"=\" and no header after it, so its column's header is empty"}},
        {"empty key",
         "=Header\n",
         {AT + ", line 1: the line has no key before \"=\", so its column stays empty"}},
        {"byte-order mark",
         "\xEF\xBB\xBFid=Id\nurl=Link\n",
         {AT + ", line 1: the file begins with a byte-order mark, which makes \"id\" no column key, so its "
               "column stays empty; save the file without it"}},
        {"case matters",
         "ID=Id\n",
         {AT + ", line 1: \"ID\" is no column key, so its column stays empty (--list-columns lists them)"}},
        // Lines are counted as the reader splits them: CR LF is one break.
        {"windows line ends",
         "id=Id\r\n\r\nfoo=Foo\r\n",
         {AT + ", line 3: \"foo\" is no column key, so its column stays empty (--list-columns lists them)"}},
        {"empty", "", {AT + " has no columns, so every row of activities.csv is empty"}},
        {"comments and blanks only",
         "# id=Id\n\n   \n",
         {AT + " has no columns, so every row of activities.csv is empty"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(template_warnings(c.text, "t.properties"), c.warnings) << c.name;
    }
}

class TemplateWarningsLogged : public testing_files::ScratchDirectory {};

// The filter reads the template as before and logs the warnings once; a look
// at the active columns can leave them unsaid.
TEST_F(TemplateWarningsLogged, ByTheRunsFilterAndNotByALook) {
    const std::string path = write("t.properties", "id=Id\nbogus=B\nflag\n");
    CsvOutput out = CsvOutput::append_to(this->path("activities.csv"));
    {
        LogCapture capture;
        const CsvFilter filter(out, path);
        EXPECT_EQ(filter.csv_field_names(), (std::vector<std::string>{"Id", "B", ""}));
        EXPECT_EQ(capture.lines(),
                  "warning The column template " + path +
                      ", line 2: \"bogus\" is no column key, so its column stays empty (--list-columns lists "
                      "them)\n"
                      "warning The column template " +
                      path +
                      ", line 3: \"flag\" is no column key, so its column stays empty (--list-columns "
                      "lists them)\n"
                      "warning The column template " +
                      path +
                      ", line 3: \"flag\" has no \"=\" and no header after it, so its column's header is "
                      "empty\n");
    }
    LogCapture capture;
    const CsvFilter look(out, path, TemplateWarnings::unlogged);
    EXPECT_EQ(capture.lines(), "");
}

}  // namespace
}  // namespace kestrix::csv
