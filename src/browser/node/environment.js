// The environment of the node process is the program's (LPT1, NO87): the
// run-time's own defaults give way to it before main starts.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  for (var name in process.env) ENV[name] = process.env[name];
}]);
