/*
 * Turns a list of prompts and defaults into a two-column form and writes the entries back once the
 * form is accepted. Field i goes by one id throughout: it keys the default text, the check that
 * may refuse OK and the final read. A single number takes the same path as a one-element list, and
 * a whole-number field is converted afterwards with the range the check applied to it.
 */
#include "app/calculators/NumberForm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/support/TXLAWindow.h"
#include "platform/FormDialog.h"
#include "ui/Boxes.h"

namespace {

constexpr int kFirstField = 101;

// Seven significant digits keep float noise out of the field: 0.66f shows as 0.66, not as
// 0.6600000262.
std::string Shown(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  return text;
}

}  // namespace

bool AskNumbers(TXLAWindow& window, const std::string& caption, std::vector<NumberField>& fields) {
  platform::FormRequest form;
  form.owner = window.Handle();
  form.caption = caption;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int id = kFirstField + static_cast<int>(i);
    // Prompts in one column, their fields aligned in the next.
    form.items.push_back(platform::FormLabel(0, static_cast<int>(i), 0, fields[i].prompt));
    platform::FormItem edit = platform::FormEdit(id, 0, static_cast<int>(i), 1, {}, 24);
    edit.widthChars = 14;
    form.items.push_back(edit);
    form.state.texts[id] = Shown(fields[i].value);
  }
  std::vector<std::pair<std::string, std::optional<WholeRange>>> checks;
  for (const NumberField& f : fields) checks.emplace_back(f.prompt, f.whole);
  // Fields are tested in order and the first failing one is refused by its id. The lambda holds
  // its own copies of the prompts and ranges.
  form.check = [caption, checks](const platform::FormState& state) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
      const int id = kFirstField + static_cast<int>(i);
      const std::string entry = state.Text(id);
      const char* text = entry.c_str();
      if (!IsNumber(text)) return platform::RefuseWith("please enter a number", caption, id);
      const std::optional<WholeRange>& whole = checks[i].second;
      if (whole && !WholeWithin(EnteredNumber(text), whole->fewest, whole->most))
        return platform::RefuseWith(
            WholeRefusalText(checks[i].first, EnteredNumber(text), whole->fewest, whole->most),
            caption, id);
    }
    return platform::FormRefusal{};
  };
  DialogBusyScope busy(window);
  if (!platform::ShowForm(form)) return false;
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i].value = EnteredNumber(form.state.Text(kFirstField + static_cast<int>(i)).c_str());
  return true;
}

// A field without a range falls back to 0..0, so call this only for fields that carry one.
int WholeOf(const NumberField& field) {
  const WholeRange range = field.whole.value_or(WholeRange{});
  return WholeHeldTo(field.value, range.fewest, range.most);
}

bool AskNumber(TXLAWindow& window, const std::string& caption, const std::string& prompt,
               float& value) {
  std::vector<NumberField> fields{{prompt, value}};
  if (!AskNumbers(window, caption, fields)) return false;
  value = fields[0].value;
  return true;
}

// Text beyond 4095 characters is cut, since vsnprintf keeps the last byte of the buffer for the
// terminator.
std::string Printf(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
