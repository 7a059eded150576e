#pragma once
#include <algorithm>
#include <string>
#include <vector>

// What a terminal shows after the bytes written to it: enough of the control sequences the
// player uses (carriage return, new line, cursor up, clear line, clear below) to tell whether
// a line was overwritten.
class TerminalScreen {
 public:
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        ++row_;
        col_ = 0;
      } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        int n = 0;
        bool any = false;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0'), any = true;
        if (j >= bytes.size()) break;
        const char op = bytes[j];
        if (op == 'A') row_ = row_ - (any ? n : 1) < 0 ? 0 : row_ - (any ? n : 1);
        if (op == 'K' && n == 2) Row().clear();
        if (op == 'J') {
          Row().resize(std::min(Row().size(), col_));
          rows_.resize(row_ + 1);
        }
        i = j;
      } else {
        auto& r = Row();
        if (col_ < r.size()) r[col_] = c;
        else r.push_back(c);
        ++col_;
      }
    }
  }
  // The rows that hold text, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out = rows_;
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

 private:
  std::string& Row() {
    if (rows_.size() <= static_cast<size_t>(row_)) rows_.resize(row_ + 1);
    return rows_[row_];
  }
  std::vector<std::string> rows_;
  int row_ = 0;
  size_t col_ = 0;
};
