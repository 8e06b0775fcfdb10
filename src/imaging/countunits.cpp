#include "imaging/countunits.h"

TCountUnits::TCountUnits() : Class1(std::make_unique<TCountUnit>()), Class2(std::make_unique<TCountUnit>()) {}

TCountUnits::~TCountUnits() = default;
