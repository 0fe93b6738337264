function zq_check_sources(manifest, srcdir)
%ZQ_CHECK_SOURCES  Assert that zq_build takes the sources that the CMake build takes.
%   MANIFEST holds one line "<function> <file relative to SRCDIR>" per source of the CMake
%   build for Octave.  A kernel file added to a subsystem's CMake target but not found by
%   zq_build (or the other way round) fails here, with the two lists.
text = fileread(manifest);
rows = regexp(text, '(\S+) (\S+)', 'tokens');
list = zq_build('-list', srcdir);
for k = 1:size(list, 1)
  fn = list{k, 1};
  want = {};
  for r = 1:numel(rows)
    if strcmp(rows{r}{1}, fn)
      want{end + 1} = strrep(fullfile(srcdir, rows{r}{2}), '\', '/'); %#ok<AGROW>
    end
  end
  got = strrep(list{k, 2}, '\', '/');
  assert(~isempty(want), '%s: not in %s', fn, manifest);
  assert(isequal(sort(got), sort(want)), '%s: zq_build takes %s, the CMake build %s', fn, ...
         strjoin(sort(got), ' '), strjoin(sort(want), ' '));
end
fprintf('zq_build takes the sources of the CMake build for all %d functions\n', size(list, 1));
end
