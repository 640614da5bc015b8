#pragma once

#include <functional>
#include <iostream>
#include <string>

namespace tarnwick {

// A data run's display: a header line, then one line rewritten with the share of dates done. While
// that line is open on the console, a log entry (a retry, the fatal line of a failed run) ends it
// first, so that the entry starts on a line of its own, and the next share is shown on a new line
// under the entry rather than over it. A run that fails leaves the line open for its fatal line
// to end.
class ProgressLine {
  public:
    explicit ProgressLine(std::ostream& out);

    // Writes `text` as it stands, before the header (notices) or as the header.
    void Write(const std::string& text);
    // Marks where the rewritten line starts: the cursor stands under the header.
    void Start();
    // Rewrites the line with the share done and `detail` after it, "33.3%, 8 rows, ...".
    void Show(double share, const std::string& detail = {});
    // Ends the line.
    void Finish();

  private:
    void Display(const std::function<std::string(bool entry_written_since)>& piece,
                 bool leaves_line_open);

    std::ostream& out_;
};

}  // namespace tarnwick
