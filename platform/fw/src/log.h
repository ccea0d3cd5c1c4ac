#pragma once
// The framework's own messages: to the journal (through the logging
// library's sink) and to standard error.

namespace fw {

enum class LogLevel { error, warning, info };

void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace fw
