// A model of a terminal screen that interprets the capability renderer's
// symbolic output, for differential tests of the renderer.
//
// Cells hold a base character and its combining marks; a wide character
// takes its cell and a continuation cell. Writing the last column of a row
// wraps: at once without the newline glitch (xenl), or deferred to the next
// character with it; any motion cancels a deferred wrap, as terminals do.
// Rows grow downward without limit; the drawing starts at row 0.
#pragma once

#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include "pelorin_wcwidth.h"

#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ScreenModel {

namespace T = System::Console::Pelorin::Backend::Terminfo;

class Screen {
public:
  Screen(std::int64_t width, bool xenl) : width_(width), xenl_(xenl) {}

  void apply(const T::ActionOutput &out) {
    for (const T::Action &a : out)
      apply(a);
  }

  void apply(const T::Action &a) {
    using Op = T::Action::Op;
    switch (a.op) {
    case Op::Text:
      for (char32_t c : a.text)
        put(c);
      return;
    case Op::WrapLine:
      if (xenl_) {
        put(U' ');
        move(row_, col_ - 1);
      }
      return;
    case Op::LeftA:
      move(row_, col_ - a.n);
      return;
    case Op::RightA:
      move(row_, col_ + a.n);
      return;
    case Op::UpA:
      move(row_ - a.n, col_);
      return;
    case Op::DownA:
      move(row_ + a.n, col_);
      return;
    case Op::Nl:
      move(row_ + 1, 0);
      return;
    case Op::Cr:
      move(row_, 0);
      return;
    case Op::ClearToLineEnd:
      pending_ = false;
      for (std::int64_t c = col_; c < width_; ++c)
        cell(row_, c) = Kiln::Text();
      return;
    case Op::ClearAllA:
      rows_.clear();
      move(0, 0);
      return;
    case Op::BellAudible:
    case Op::BellVisual:
      return;
    }
  }

  // The window becomes width columns wide: rows are cut or padded (no
  // reflow), and a cursor beyond the new last column moves onto it.
  void resize(std::int64_t width) {
    width_ = width;
    for (auto &r : rows_)
      r.resize(std::size_t(width));
    col_ = std::min(col_, width - 1);
    pending_ = false;
  }

  std::int64_t row() const { return row_; }
  std::int64_t col() const { return col_; }

  // The rows as text, a blank for an empty cell, trailing blanks and empty
  // rows at the end left out.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto &r : rows_) {
      Kiln::Text t;
      for (const Kiln::Text &c : r)
        t += c.empty() ? Kiln::Text(U" ") : (c == U"\0" ? Kiln::Text() : c);
      while (!t.empty() && t.back() == U' ')
        t.pop_back();
      out.push_back(Kiln::toUtf8(t));
    }
    while (!out.empty() && out.back().empty())
      out.pop_back();
    return out;
  }

  // Whether the cursor ever left the screen to the right or above row 0.
  bool strayed() const { return strayed_; }

private:
  Kiln::Text &cell(std::int64_t r, std::int64_t c) {
    if (r < 0 || c < 0 || c >= width_) {
      strayed_ = true;
      static Kiln::Text sink;
      return sink;
    }
    if (std::size_t(r) >= rows_.size())
      rows_.resize(std::size_t(r) + 1, std::vector<Kiln::Text>(std::size_t(width_)));
    return rows_[std::size_t(r)][std::size_t(c)];
  }

  void move(std::int64_t r, std::int64_t c) {
    pending_ = false;
    if (r < 0 || c < 0 || c >= width_)
      strayed_ = true;
    row_ = std::max<std::int64_t>(r, 0);
    col_ = std::clamp<std::int64_t>(c, 0, width_ - 1);
  }

  void put(char32_t c) {
    const int w = pelorin_uw_wcwidth(static_cast<wchar_t>(c));
    if (w == 0) { // a combining mark joins the character written last
      cell(lastRow_, lastCol_) += c;
      return;
    }
    if (pending_) {
      pending_ = false;
      row_ += 1;
      col_ = 0;
    }
    if (w == 2 && col_ == width_ - 1) { // a wide character does not fit: wrap first
      row_ += 1;
      col_ = 0;
    }
    cell(row_, col_) = Kiln::Text(1, c);
    lastRow_ = row_;
    lastCol_ = col_;
    if (w == 2)
      cell(row_, col_ + 1) = Kiln::Text(1, U'\0'); // continuation
    const std::int64_t next = col_ + (w == 2 ? 2 : 1);
    if (next < width_) {
      col_ = next;
    } else if (xenl_) {
      col_ = width_ - 1;
      pending_ = true;
    } else {
      row_ += 1;
      col_ = 0;
    }
  }

  std::int64_t width_;
  bool xenl_;
  std::vector<std::vector<Kiln::Text>> rows_;
  std::int64_t row_ = 0, col_ = 0;
  std::int64_t lastRow_ = 0, lastCol_ = 0;
  bool pending_ = false;
  bool strayed_ = false;
};

} // namespace ScreenModel
