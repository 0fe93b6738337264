function names = zq_compiled_functions()
%ZQ_COMPILED_FUNCTIONS  The names of the compiled functions of the build on the path.
%   NAMES = ZQ_COMPILED_FUNCTIONS() lists, sorted, each function with a MEX or .oct file in the
%   folder where the path finds zq_bcast_plus: the functions of whichever build the suites run on
%   (a build folder, a zq_build folder, the package, a bundle), so that a function is checked
%   here as soon as it is built.
folder = fileparts(which('zq_bcast_plus'));
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  patterns = {'*.oct', '*.mex'};
else
  patterns = {['*.' mexext]};
end
names = {};
for p = patterns
  found = dir(fullfile(folder, p{1}));
  [~, stems] = cellfun(@fileparts, {found.name}, 'UniformOutput', false);
  names = [names, stems]; %#ok<AGROW>
end
names = sort(unique(names));
assert(any(strcmp(names, 'zq_bcast_plus')), 'no compiled zq_bcast_plus in %s', folder);
end
