// The base of every image command. A command is a long-lived object, built
// once by the model, that names itself, defines its parameters in its own set
// (the template of its settings) and performs one step on the current image
// of a processing context with the parameter values that the context hands
// it.
//
// A command keeps no state between runs and never reads its own template
// while it runs, so one object serves every job on any thread: Execute,
// IsActive and ParametersEqual touch only what they are given.
//
// A concrete command's constructor, in this order: set `name_`, give
// `parameters_` the same name, call its own DefineParameters qualified with
// its class name (a class derived from it must not have its definition run
// twice), then LoadStoredValues.
#pragma once

#include "commands/ParameterSet.h"

#include <string>

class ProcessingContext;

class GenericCommand {
public:
  // Result codes of Execute. A library code 100 counts as cancelled too.
  static constexpr int kSucceeded = 0;
  static constexpr int kBadInput = -1;
  static constexpr int kNotImplemented = -3;
  static constexpr int kCancelled = -6;

  GenericCommand();
  virtual ~GenericCommand();
  GenericCommand(const GenericCommand&) = delete;
  GenericCommand& operator=(const GenericCommand&) = delete;

  // Creates, names, ranges and adds every parameter under its fixed index.
  virtual void DefineParameters();
  // Works on the context's current image with the context's current set and
  // reports through its current progress context (which may be null). 0
  // success, -1 bad input, -3 not implemented, -6 (or 100) cancelled; a
  // CBException may also leave it.
  virtual int Execute(ProcessingContext* context) const;
  // Whether the command changes anything with these parameters; inactive
  // commands are left out of a run.
  virtual bool IsActive(const ParameterSet* parameters) const;
  // Whether a result cached with `cached` is still valid for `current`.
  virtual bool ParametersEqual(const ParameterSet* current, const ParameterSet* cached) const;
  // Whether a result cache, once it holds this command's result, lets go of
  // the pictures of the commands before it, keeping only what they ran with:
  // for a step whose result is as large as what it started from and whose
  // input is needed again only when its own parameters change. False here.
  virtual bool SupersedesEarlierResults() const { return false; }

  std::string GetName() const { return name_; }
  // A deep copy of the template, for the style.
  ParameterSet GetParameters() const { return parameters_.Clone(); }

protected:
  // The template takes the values saved in the settings store, whatever of
  // them can be read; a number outside its parameter's range is taken as
  // the nearer end of it, as the option pages show it, so that every run
  // works with the value the user sees.
  void LoadStoredValues();

  std::string name_;
  // The template: as defined, then as read from the settings store.
  ParameterSet parameters_;
};
