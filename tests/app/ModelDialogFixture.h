#pragma once
// The model Parameters dialog of every kind the Model menu offers, typed
// into as a user does: each kind entered by its menu command on the data
// it describes, in a scratch folder where the commands write their files.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"
#include "models/ModelSpecificEntries.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "platform/FormDialog.h"

class ModelDialogTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    // Result folders and debug files go where the commands run.
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(work_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(savedFolder_);
    WindowRunTest::TearDown();
  }

  // Enters the model as its menu command does, on the data it describes
  // (light-scattering models on light-scattering data, the mobility
  // distribution on electrophoresis scans); false where it is not entered.
  bool Enter(const ModelCommandEntry& e) {
    DlsDataMode = IsDlsModel(e.kind) || e.kind == ModelKind::DiscreteStokesRadii ||
                  e.kind == ModelKind::CumulantAnalysis;
    ScanDataSet.ElectrophoresisData = e.kind == ModelKind::ElectrophoresisCV;
    e.handler(window);
    return ModelSelection.Kind == e.kind;
  }
  // The same, then the dialog in the form (M or D) asked.
  bool Enter(const ModelCommandEntry& e, bool massForm) {
    const bool entered = Enter(e);
    FitControl.MassInsteadOfD = massForm;
    return entered;
  }

  // The model's dialog with the entries typed and boxes ticked over what it
  // shows; true when it took them (the unattended dialog gives up after a
  // refused try).
  bool Type(const std::map<int, std::string>& texts, const std::map<int, int>& ticks = {}) {
    platform::FormState entries;
    entries.texts = texts;
    entries.checked = ticks;
    backend().ScriptForm(entries);
    return CmParameters(window.Handle());
  }

  // What the dialog shows in a field when it opens next.
  static double Shown(ModelKind kind, int id) {
    platform::FormState t;
    FillParamsBoxTransfer(t);
    ModelEntries(nullptr, kind).BeforeDialog(t);
    return std::atof(t.Text(id).c_str());
  }

 private:
  ScratchFolder work_;
  std::filesystem::path savedFolder_;
};
