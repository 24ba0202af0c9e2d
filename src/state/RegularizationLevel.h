#pragma once
// The confidence level P of a distribution's regularisation has three
// meanings: 0 to 0.5, or exactly 1, no regularisation (the plain
// least-squares distribution); above 0.5 and below 1 the confidence level,
// whose F ratio the regularisation reaches; above 1 the ratio of chi-square
// to its minimum itself. Every road that sets P (the distribution dialogs'
// entry, the batch's key) holds it to these meanings by the one rule below.
// How large a ratio can be reached depends on the data and the kind of
// regularisation (the flattest distribution's ratio), so no bound on a
// ratio belongs here: a run that cannot reach it keeps the smoothest
// distribution and says which ratio it reached.

#include <string>

// Empty when P has one of its meanings; otherwise why it has none, to
// follow the value ("is negative: it has no meaning (...)").
std::string RegularizationLevelWithoutMeaning(double p);
