/*
 * Supplies the parts of a form that do not depend on how it is shown: building its items, finding
 * and naming them, checking entries and applying them to a state. ShowForm passes the request to
 * the current backend, with the caller's check wrapped so that a refusal names the field it
 * focuses. That name is worked out from the item table alone, by grid position, so moving an item
 * to another cell can change what the user reads. Items and state are tied together only by
 * control id.
 */
#include "platform/FormDialog.h"

#include <utility>

namespace platform {

// An id without an entry reads as empty text, and looking it up does not add one.
std::string FormState::Text(int id) const {
  const auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

int FormState::Checked(int id) const {
  const auto it = checked.find(id);
  return it == checked.end() ? 0 : it->second;
}

namespace {

// The refusal's first message names the field it sends the user back to,
// so that a dialog of many fields says which one it refused.
FormCheck NamingRefusedField(const std::vector<FormItem>& items, FormCheck check) {
  // The lambda holds its own copies of the items and the check, so it does not depend on the
  // request while the dialog runs.
  return [items, check = std::move(check)](const FormState& state) {
    FormRefusal refusal = check(state);
    if (!refusal.refused || refusal.messages.empty()) return refusal;
    const std::string name = FormFieldName(items, refusal.focusId);
    std::string& text = refusal.messages.front().text;
    // The name counts as present wherever it occurs in the message, even inside a longer word.
    if (!name.empty() && text.find(name) == std::string::npos) text += "\n\nfield: " + name;
    return refusal;
  };
}

}  // namespace

bool ShowForm(FormRequest& request) {
  if (!request.check) return Current().ShowForm(request);
  const FormCheck own = request.check;
  request.check = NamingRefusedField(request.items, own);
  const bool ok = Current().ShowForm(request);
  // The caller gets its own check back, so showing the same request again does not wrap a wrapper.
  request.check = own;
  return ok;
}

std::string FormFieldName(const std::vector<FormItem>& items, int id) {
  const FormItem* field = FindFormItem(items, id);
  if (field == nullptr) return {};
  // Any other control is named by its own text, even when that is empty; only an unlabelled edit
  // field goes on to the search by position.
  if (field->kind != FormControl::Edit || !field->text.empty()) return field->text;
  // An edit field is labelled by the nearest label to its left in its row
  // and, in a table, by the heading of its column (a label or check box in
  // the first row of its box).
  const FormItem* label = nullptr;
  const FormItem* heading = nullptr;
  // For a field at row 3, column 2, labels in columns 0 and 1 of row 3 both qualify and the one in
  // column 1 wins. The heading must start in column 2 of row 0; a wider one that merely spans it
  // is not found. A field in row 0 has no heading.
  for (const FormItem& item : items) {
    if (item.box != field->box || &item == field) continue;
    if (item.kind == FormControl::Label && item.row == field->row && item.column < field->column &&
        (label == nullptr || item.column > label->column))
      label = &item;
    if (field->row > 0 && item.row == 0 && item.column == field->column &&
        (item.kind == FormControl::Label || item.kind == FormControl::Check))
      heading = &item;
  }
  std::string name = label != nullptr ? label->text : std::string{};
  if (heading != nullptr && !heading->text.empty())
    name = name.empty() ? heading->text : heading->text + ", " + name;
  return name;
}

FormItem FormLabel(int box, int row, int column, std::string text, int columnSpan) {
  FormItem item;
  item.kind = FormControl::Label;
  item.box = box;
  item.row = row;
  item.column = column;
  item.columnSpan = columnSpan;
  item.text = std::move(text);
  return item;
}

FormItem FormEdit(int id, int box, int row, int column, std::string label, int capacity) {
  FormItem item;
  item.kind = FormControl::Edit;
  item.id = id;
  item.box = box;
  item.row = row;
  item.column = column;
  item.text = std::move(label);
  item.capacity = capacity;
  return item;
}

FormItem FormCheckBox(int id, int box, int row, int column, std::string text, int columnSpan) {
  FormItem item;
  item.kind = FormControl::Check;
  item.id = id;
  item.box = box;
  item.row = row;
  item.column = column;
  item.columnSpan = columnSpan;
  item.text = std::move(text);
  return item;
}

FormItem FormRadio(int id, int group, int box, int row, int column, std::string text,
                   int columnSpan) {
  FormItem item = FormCheckBox(id, box, row, column, std::move(text), columnSpan);
  item.kind = FormControl::Radio;
  item.radioGroup = group;
  return item;
}

FormItem FormGroupBox(int id, int box, int row, int column, std::string title, int rowSpan,
                      int columnSpan) {
  FormItem item;
  item.kind = FormControl::GroupBox;
  item.id = id;
  item.box = box;
  item.row = row;
  item.column = column;
  item.rowSpan = rowSpan;
  item.columnSpan = columnSpan;
  item.text = std::move(title);
  return item;
}

const FormItem* FindFormItem(const std::vector<FormItem>& items, int id) {
  // Id 0 is shared by plain labels and so never matches. The pointer leads into the caller's
  // vector and lasts only as long as that is left unchanged.
  for (const FormItem& item : items)
    if (item.id == id && item.id != 0) return &item;
  return nullptr;
}

// The text need not name the field when the refusal goes through ShowForm, which adds the name to
// this first message.
FormRefusal RefuseWith(std::string text, std::string caption, int focusId) {
  FormRefusal refusal;
  refusal.refused = true;
  refusal.focusId = focusId;
  BoxRequest box;
  box.text = std::move(text);
  box.caption = std::move(caption);
  box.icon = BoxIcon::Error;
  refusal.messages.push_back(std::move(box));
  return refusal;
}

void ApplyFormEntries(const std::vector<FormItem>& items, FormState& state,
                      const FormState& entries) {
  for (const auto& [id, text] : entries.texts) {
    const FormItem* item = FindFormItem(items, id);
    std::string value = text;
    // A capacity of 15 keeps 14 bytes. A capacity of 0 or less, or an id not in the table, leaves
    // the text uncut, and the test for a positive capacity keeps the subtraction from going below
    // zero.
    if (item != nullptr && item->capacity > 0 &&
        value.size() > static_cast<std::size_t>(item->capacity - 1))
      value.resize(static_cast<std::size_t>(item->capacity - 1));
    state.texts[id] = std::move(value);
  }
  // Entries are taken in rising id order, so if radios 5 and 6 of one group are both ticked, 6
  // clears 5 and stays on. An entry of 0 clears only its own radio, which can leave the group with
  // none ticked.
  for (const auto& [id, on] : entries.checked) {
    const FormItem* item = FindFormItem(items, id);
    if (item != nullptr && item->kind == FormControl::Radio && on != 0) {
      for (const FormItem& other : items)
        if (other.kind == FormControl::Radio && other.radioGroup == item->radioGroup &&
            other.id != id)
          state.checked[other.id] = 0;
    }
    state.checked[id] = on != 0 ? 1 : 0;
  }
}

}  // namespace platform
