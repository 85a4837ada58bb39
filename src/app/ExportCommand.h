#pragma once

// "vantelo --export-ics FILE": every event of the saved session into an
// iCalendar file, without a window or a display, for scripted backups. FILE
// "-" is standard output; a pipe or a device named as FILE is written into.
namespace ExportCommand {
// True when the arguments ask for the export.
bool requested(int argc, char *argv[]);
// Runs it to the end and gives the exit code: 0 after "已导出 N 个事件到 FILE";
// otherwise the reason is printed and nothing is written.
int run(int argc, char *argv[]);
} // namespace ExportCommand
