function [message, out] = zq_assert_warning(identifier, fn, args, nout)
%ZQ_ASSERT_WARNING  Assert that FN(ARGS{:}) warns with IDENTIFIER; return the message and results.
%   [MESSAGE, OUT] = ZQ_ASSERT_WARNING(IDENTIFIER, FN, ARGS, NOUT) calls FN twice with NOUT
%   results: once with that warning turned into an error, which must come, for its MESSAGE; and
%   once with it turned off, for the results OUT{1:NOUT} that the call still returns.  Nothing is
%   printed, and the warning states are restored afterwards.
saved = warning();
restore = onCleanup(@() warning(saved));
out = cell(1, nout);
warning('error', identifier);
warned = false;
try
  [out{:}] = fn(args{:});
catch err
  assert(strcmp(err.identifier, identifier), ...
         '%s: got the error %s "%s", expected the warning %s', func2str(fn), err.identifier, ...
         err.message, identifier);
  warned = true;
  message = err.message;
end
assert(warned, '%s did not warn (expected the warning %s)', func2str(fn), identifier);
warning('off', identifier);
[out{:}] = fn(args{:});
end
