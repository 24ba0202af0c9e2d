#pragma once
// Time steps planned from the species and the grid instead of chosen from
// the profile's changes. Steps chosen from the changes depend on
// comparisons with thresholds: s, D, the meniscus or the bottom moved by a
// millionth could flip one of them and change the whole sequence of steps,
// so the model jumped by its time discretisation error and a fit met a
// rugged rmsd. Planned steps follow a smooth function of s, D, the speed and
// the grid; a scan time on the way only inserts a time into the plan.
//
// The plan starts with steps that double from the first one, as the sharp
// start at the meniscus needs, at times that do not depend on the species.
// From where their length reaches the planned one it steps by whole powers
// of sqrt(2) seconds (a length is kept for many steps, and the factorised
// system with it), and changes the length where the planned one crosses
// into another power: both are times that move smoothly with the
// parameters, and a step cut short by them shrinks to nothing as they move.

struct StepPlanSpecies {
  double S = 0.0;            // S, its sign tells sedimenting from floating
  double D = 0.0;            // cm^2/s
  double Rpm = 0.0;          // of the run
  double Meniscus = 0.0;     // cm
  double Bottom = 0.0;       // cm
  double Spacing = 0.0;      // cm, the grid's interval at the meniscus
  double MaxChange = 1.0;    // "max dc/c": finer settings take shorter steps
  double LongestStep = 0.0;  // s
  double FirstStep = 1.0;    // s, the first of the doubling steps
};

struct StepPlan {
  // Plans the run of `species` from the time `start`.
  void Begin(const StepPlanSpecies& species, double start);
  // The step from t (the plan's time or a scan time on the way): to the
  // plan's next time.
  double StepFrom(double t);
  // The step has ended: on the plan's next time, or cut short at `end` (a
  // scan time). Returns the clock's new time, the plan's own time to the
  // bit where the step reached it.
  double Advance(bool cutShort, double end);
  // The length the plan asks at time t.
  double PlannedLength(double t) const;

 private:
  void SetLevel(int level);
  void NextTimeFrom(double t);

  StepPlanSpecies species_;
  double start_ = 0.0;
  double sOmega2_ = 0.0;  // |s omega^2|, 1/s
  double share_ = 0.0;    // of the boundary's width a step moves it
  bool doubling_ = false;
  int level_ = 0;
  double levelLength_ = 1.0, levelLow_ = 0.0, levelHigh_ = 0.0;
  double point_ = 0.0;     // the time the plan was last made from
  double step_ = 0.0;      // its step
  double nextTime_ = 0.0;  // the plan's next time
  double askedTime_ = -1.0, asked_ = 0.0;
};
