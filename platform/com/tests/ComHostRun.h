// What the tests of the in-process servers share: a run of mivrel-comhost with its "name=value"
// lines, and the registry below a key as one line per key and value, for comparing whole trees.
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace comtest {

struct ComHostRun {
    int exitCode = -1;
    std::map<std::string, std::string> values; // the last line of each name
    std::vector<std::string> lines;

    std::string operator[](const std::string& name) const
    {
        auto found = values.find(name);
        return found == values.end() ? "(absent)" : found->second;
    }
};

inline ComHostRun RunComHost(const std::string& tool, const std::vector<std::string>& args)
{
    std::vector<std::string> argv { tool };
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = platform::testsupport::RunCommand(argv);
    ComHostRun run;
    run.exitCode = result.exitCode;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
        auto equals = line.find('=');
        if (equals != std::string::npos)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return run;
}

// "Key\Sub" for each key and "Key\Sub: name = value" for each REG_SZ or REG_DWORD value, below
// `path` of `root`, keys in name order. Empty when the key does not exist.
inline void AppendTree(HKEY root, const std::u16string& path, std::vector<std::string>& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string name = platform::win::ToUtf8(path);
    out.push_back(name);
    for (DWORD i = 0;; ++i) {
        char16_t valueName[256];
        DWORD nameChars = 256;
        BYTE data[2048] = {};
        DWORD size = sizeof data - 2;
        DWORD type = 0;
        if (RegEnumValueW(key, i, valueName, &nameChars, nullptr, &type, data, &size)
            != ERROR_SUCCESS)
            break;
        std::string value = type == REG_SZ
            ? platform::win::ToUtf8(reinterpret_cast<const char16_t*>(data))
            : type == REG_DWORD ? "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data))
                                : "type:" + std::to_string(type);
        out.push_back(name + ": " + platform::win::ToUtf8(std::u16string(valueName, nameChars))
            + " = " + value);
    }
    std::vector<std::u16string> children;
    for (DWORD i = 0;; ++i) {
        char16_t child[256];
        DWORD chars = 256;
        if (RegEnumKeyExW(key, i, child, &chars, nullptr, nullptr, nullptr, nullptr)
            != ERROR_SUCCESS)
            break;
        children.emplace_back(child, chars);
    }
    RegCloseKey(key);
    for (const auto& child : children)
        AppendTree(root, path + u"\\" + child, out);
}

inline std::vector<std::string> Tree(HKEY root, const std::u16string& path)
{
    std::vector<std::string> out;
    AppendTree(root, path, out);
    return out;
}

} // namespace comtest

namespace comtest {

// Runs `body` in a forked copy of the test (a library's own platform layer starts fresh there)
// and gives back "" when it returned 0, else what it printed: a failing CHECK_IN_CHILD prints its
// line and condition.
inline std::string RunInChild(const std::function<int()>& body, const std::string& scratchDir)
{
    const std::string out = scratchDir + "/child-output.txt";
    const int code = platform::testsupport::RunForked(body, out);
    if (code == 0)
        return {};
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "exit " + std::to_string(code) + ": " + text;
}

} // namespace comtest

#define CHECK_IN_CHILD(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::printf("line %d: %s\n", __LINE__, #condition);                                    \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)
