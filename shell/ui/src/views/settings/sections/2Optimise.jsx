// The optimiser's section, the same at the end of the Optimise page.
export { default, desc } from '../../optimiser/2Optimise.jsx';
