function zq_set_address_limit(soft)
%ZQ_SET_ADDRESS_LIMIT  Set this Octave process's soft limit of address space (prlimit --as).
%   ZQ_SET_ADDRESS_LIMIT(SOFT) sets it to SOFT, a count of bytes as text or 'unlimited'.  The
%   soft limit only: the hard limit stays, so it can be lifted again.  Linux with prlimit only.
%   Starting prlimit can fail for a moment on a loaded machine (once seen under CI), so it is
%   tried three times.
command = sprintf('prlimit --pid %d --as=%s: 2>&1', getpid(), soft);
for attempt = 1:3
  [status, output] = system(command);
  if status == 0
    return;
  end
  pause(0.2);
end
error('zq:test', '"%s" ended with status %d: %s', command, status, output);
end
