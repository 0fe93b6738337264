function zq_assert_close(got, want, scale, tol, label)
%ZQ_ASSERT_CLOSE  Assert that two arrays are the same shape and equal to TOL times SCALE.
%   ZQ_ASSERT_CLOSE(GOT, WANT, SCALE, TOL, LABEL): the largest difference of an element may be
%   TOL * SCALE, the suite's stated tolerance of the signal's scale.
assert(isequal(size(got), size(want)), '%s: %s, expected %s', label, mat2str(size(got)), ...
       mat2str(size(want)));
err = max([0; abs(got(:) - want(:))]);
assert(err <= tol * scale, '%s: off by %g, more than %g of the scale %g', label, err, tol, scale);
end
