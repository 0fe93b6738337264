function zq_assert_refused(message, nout, fn, varargin)
%ZQ_ASSERT_REFUSED  Assert that a call asking for NOUT results ends with MESSAGE.
%   ZQ_ASSERT_REFUSED(MESSAGE, NOUT, FN, ARGS...) calls FN(ARGS...) with NOUT results (0: as a
%   bare statement) and requires the error message the caller sees to be MESSAGE, after the
%   "name: " that Octave puts before the message of a MEX function.
out = cell(1, nout);
try
  if nout == 0
    fn(varargin{:});
  else
    [out{:}] = fn(varargin{:});
  end
catch err
  got = err.message;
  prefix = [regexprep(func2str(fn), '^@', '') ': '];
  if strncmp(got, prefix, numel(prefix))
    got = got(numel(prefix) + 1:end);
  end
  assert(strcmp(got, message), 'expected "%s", got "%s"', message, err.message);
  return;
end
error('zq:notRefused', '%s with %d inputs and %d results was not refused (expected "%s")', ...
      func2str(fn), numel(varargin), nout, message);
end
