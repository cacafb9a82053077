// How the controls tests lay out a slice over a cube: dimensions down and across, the measures,
// and where the measures field goes, in one update.
#pragma once

#include <initializer_list>

#include "cube_store/cube/fcxCube.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

// A measure of a test slice: the cube field it aggregates, its name, caption and function.
struct TfcxTestMeasure {
  const char* Field;
  const char* Name;
  const char* Caption;
  TfcxAgrFunc Func;
};

// Binds ASlice to ACube and lays it out: the fields ADown on the rows and AAcross on the columns
// in turn, then AMeasures; the measures field after the column fields when AMeasuresAcross, else
// where the slice places it.
inline void fcxLayOutTestSlice(TfcxSlice& ASlice, TfcxCube& ACube,
                               std::initializer_list<const char*> ADown,
                               std::initializer_list<const char*> AAcross,
                               std::initializer_list<TfcxTestMeasure> AMeasures,
                               bool AMeasuresAcross) {
  ASlice.SetCube(&ACube);
  ASlice.BeginUpdate();
  for (const char* LName : ADown)
    ASlice.YAxisContainer()->AddDimension(ASlice.GetSliceFieldByName(LName));
  for (const char* LName : AAcross)
    ASlice.XAxisContainer()->AddDimension(ASlice.GetSliceFieldByName(LName));
  for (const TfcxTestMeasure& LMeasure : AMeasures)
    ASlice.MeasuresContainer()->AddMeasure(ASlice.GetSliceFieldByName(LMeasure.Field),
                                           LMeasure.Name, LMeasure.Caption, LMeasure.Func);
  if (AMeasuresAcross) ASlice.XAxisContainer()->AddMeasuresField();
  ASlice.EndUpdate();
}
