// JARs made at test time by the JDK's tools: Java sources compiled by javac against the core's
// ROM classes (so java.lang is the handset's), plus any other files, packed by `jar`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace services_test {

// Writes the sources (relative path -> text) and the other files (relative path -> bytes) under
// `directory`, compiles the sources for Java 8 and packs classes and files into
// directory/app.jar. Fails the test when a tool fails; returns the JAR's path.
std::string BuildJar(const std::string& directory,
    const std::map<std::string, std::string>& sources,
    const std::map<std::string, std::vector<std::uint8_t>>& files = {});

std::vector<std::uint8_t> ReadBytes(const std::string& path);

} // namespace services_test
