// The figures of one file's windows, as a table for people or as JSON lines.
#pragma once

#include "file_exposure.h"
#include "options.h"

#include <string>

// What a report needs besides the figures: the limits in force and the file's name.
struct ReportContext {
    std::string file;
    const Options *options;
    exposure::Limits limits;
};

// One JSON object (one line, without its line feed) for a window.
std::string JsonLine(const ReportContext &context, const exposure::WindowFigures &figures);
// The table's heading and one row for a window.
std::string TableHeading();
std::string TableRow(const ReportContext &context, const exposure::WindowFigures &figures);
