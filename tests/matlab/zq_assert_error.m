function zq_assert_error(identifier, message, fn, args)
%ZQ_ASSERT_ERROR  Assert that FN(ARGS{:}) ends with an error of IDENTIFIER and MESSAGE.
%   ZQ_ASSERT_ERROR(IDENTIFIER, MESSAGE, FN, ARGS) requires both the identifier and the whole
%   message to be the ones given, as the MATLAB-language functions raise them (the MEX
%   functions' messages, which have no identifier, go through ZQ_ASSERT_REFUSED).
try
  fn(args{:});
catch err
  assert(strcmp(err.identifier, identifier) && strcmp(err.message, message), ...
         '%s with %d inputs: got %s "%s", expected %s "%s"', func2str(fn), numel(args), ...
         err.identifier, err.message, identifier, message);
  return;
end
error('zq:notRefused', '%s with %d inputs was not refused (expected "%s")', func2str(fn), ...
      numel(args), message);
end
