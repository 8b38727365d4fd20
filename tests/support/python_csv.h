#pragma once

// What a spreadsheet-like reader sees in CSV text: Python's csv module reads it back (the byte-order
// mark dropped), each row a list of its cells. Header-only, like run_task.h.
//
//     EXPECT_EQ(test::readCsvWithPython(recordsCsv(rows))[1][0], "450.50");

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelbrook::test {

inline std::vector<std::vector<std::string>> readCsvWithPython(const std::string& csv)
{
    const auto path = std::filesystem::temp_directory_path() / ("kelbrook_csv_" + std::to_string(::getpid()) + ".csv");
    std::ofstream(path, std::ios::binary) << csv;
    const std::string command = "python3 -c 'import csv, json, sys\n"
                                "with open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\") as f:\n"
                                "    print(json.dumps(list(csv.reader(f))))' "
                                + path.string();
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return nlohmann::json::parse(output).get<std::vector<std::vector<std::string>>>();
}

} // namespace kelbrook::test
