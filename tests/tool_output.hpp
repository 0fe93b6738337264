// For the suites that inspect built files with binutils: the lines a command prints, and the
// function lists that CMake hands over as comma-separated definitions.
#ifndef ZQ_TESTS_TOOL_OUTPUT_HPP
#define ZQ_TESTS_TOOL_OUTPUT_HPP

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

// "a,b,c" as {"a", "b", "c"}.
inline std::vector<std::string> split_list(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) out.push_back(name);
    return out;
}

// What `command` prints, a line each; a failure to run it, or a non-zero exit, fails the test.
inline std::vector<std::string> command_lines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) lines.push_back(line);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}

}  // namespace zqtest

#endif
