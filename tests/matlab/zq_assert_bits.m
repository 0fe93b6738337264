function zq_assert_bits(got, want, what)
%ZQ_ASSERT_BITS  Assert that two double arrays are the same shape and the same bits.
%   ZQ_ASSERT_BITS(GOT, WANT, WHAT) compares the elements as uint64 through typecast; a NaN
%   matches any NaN, as the bits of a NaN made by arithmetic are the hardware's.
assert(isa(got, 'double') && ~issparse(got) && isreal(got), '%s: not a real double matrix', what);
assert(isequal(size(got), size(want)), '%s: size %s, expected %s', what, ...
       mat2str(size(got)), mat2str(size(want)));
g = typecast(got(:), 'uint64');
w = typecast(want(:), 'uint64');
differ = g ~= w & ~(isnan(got(:)) & isnan(want(:)));
if any(differ)
  k = find(differ, 1);
  error('zq:bits', '%s: element %d is %.17g (%s), expected %.17g (%s)', what, k, got(k), ...
        dec2hex(g(k), 16), want(k), dec2hex(w(k), 16));
end
end
