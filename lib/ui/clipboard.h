// The seam through which the application reaches the clipboard. The default
// goes to the toolkit's clipboard (never the X11 primary selection, which
// any middle click would paste); RecordedClipboard, installed by a test,
// keeps the text in memory.
//
// A secret (a password) carries the MIME type "x-kde-passwordManagerHint"
// with the value "secret" beside its text, so that clipboard managers keep
// it out of their history.
//
// Ownership: an installed RecordedClipboard must outlive every call made
// while it is installed, and restores the previous clipboard when destroyed
// (install and destroy them in nested order).
//
// Thread use: the GUI thread only.
#pragma once

#include <string>
#include <string_view>

namespace vl {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts text (UTF-8) on the clipboard in place of what it held.
  virtual void SetText(std::string_view text, bool secret) = 0;
  // Whether the clipboard holds text (of anyone's).
  virtual bool HasText() const = 0;
  // Empties the clipboard.
  virtual void Clear() = 0;
};

// The installed seam.
Clipboard& CurrentClipboard();

// The MIME type and value that mark a secret.
inline constexpr const char* kSecretHintType = "x-kde-passwordManagerHint";
inline constexpr const char* kSecretHintValue = "secret";

class RecordedClipboard : public Clipboard {
 public:
  RecordedClipboard();
  ~RecordedClipboard() override;
  RecordedClipboard(const RecordedClipboard&) = delete;
  RecordedClipboard& operator=(const RecordedClipboard&) = delete;

  void SetText(std::string_view text, bool secret) override {
    text_ = text;
    secret_ = secret;
    has_text_ = true;
  }
  bool HasText() const override { return has_text_; }
  void Clear() override {
    text_.clear();
    secret_ = false;
    has_text_ = false;
  }

  const std::string& Text() const { return text_; }
  bool Secret() const { return secret_; }

 private:
  Clipboard* previous_;
  std::string text_;
  bool secret_ = false;
  bool has_text_ = false;
};

}  // namespace vl
