#pragma once

// "vantelo --import-vcf FILE [--dry-run]": the birthdays and anniversaries of
// a contacts file into the saved session's events, without a window or a
// display. Prints each date and what it does, then the summary.
namespace ImportCommand {
// True when the arguments ask for the import.
bool requested(int argc, char *argv[]);
// Runs it to the end and gives the exit code: 0 when nothing failed, 1 with
// the reason when something did (or nothing could start), 2 for a usage error.
int run(int argc, char *argv[]);
} // namespace ImportCommand
